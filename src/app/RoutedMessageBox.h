#pragma once

#include "support/interaction/MessageBox.h"

/// A message box that passes every box on to the box it is routed to, else to its fallback. Start-up
/// builds the reporters on it before the pages exist (their boxes go to standard error) and routes it
/// to the page message box while the page host lives. User-interface thread only.
class RoutedMessageBox : public util::interaction::MessageBox {
  public:
    explicit RoutedMessageBox(util::interaction::MessageBox& fallback) : _fallback(fallback) {}

    Answer show(const std::string& caption, const std::string& text, Icon icon, Buttons buttons,
                std::uint64_t owner) override {
        return (_target != nullptr ? *_target : _fallback).show(caption, text, icon, buttons, owner);
    }

    /// Routes the boxes to `target` until the returned guard ends (then to the fallback again).
    class Route {
      public:
        Route(RoutedMessageBox& box, util::interaction::MessageBox& target) : _box(box) {
            _box._target = &target;
        }
        ~Route() { _box._target = nullptr; }
        Route(const Route&) = delete;
        Route& operator=(const Route&) = delete;

      private:
        RoutedMessageBox& _box;
    };

  private:
    util::interaction::MessageBox& _fallback;
    util::interaction::MessageBox* _target = nullptr;
};
