/*
 * Appends each title to the caller's vector in call order, repeats included, and ignores the other
 * tray calls.
 */
#pragma once
// A tray that keeps every title it is given.

#include <string>
#include <vector>

#include "platform/tray.hpp"

namespace kivo::app {

class TitleTray final : public platform::TrayIcon {
public:
    explicit TitleTray(std::vector<std::string>& titles) : titles_(titles) {}
    void set_item_label(std::size_t, const std::string&) override {}
    void set_title(const std::string& title) override { titles_.push_back(title); }
    std::string item_label(std::size_t) const override { return {}; }
    void activate(std::size_t) override {}

private:
    // A reference, so the vector must outlive the tray that writes to it.
    std::vector<std::string>& titles_;
};

}  // namespace kivo::app
