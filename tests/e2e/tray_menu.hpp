#pragma once
// Clicks in kivo's tray menu from outside the process, the way a tray host
// does: the menu is exported on kivo's session bus (com.canonical.dbusmenu),
// reached here with gdbus.

#include <sys/types.h>

#include <optional>
#include <vector>
#include <string>

namespace kivo::e2e {

class TrayMenu {
public:
    // The menu of the kivo process `pid`, once it is on the bus; none when it
    // did not appear in time.
    static std::optional<TrayMenu> find(pid_t pid);

    // Clicks the item with this label; false when there is none or the bus refused.
    bool click(const std::string& label) const;

    // The menu's layout as gdbus prints it.
    std::string layout() const;

private:
    std::string call(const std::string& destination, const std::string& path, const std::string& method,
                     const std::vector<std::string>& args) const;

    std::string bus_address_;
    std::string owner_;  // kivo's unique name on the bus
};

}  // namespace kivo::e2e
