// The window's event loop: GTK's main loop with the window "main" in it.
#include <gtk/gtk.h>

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "desktop/gtk/main_window.h"
#include "desktop/window_config.h"
#include "desktop/window_loop.h"

namespace corvantix::desktop {

namespace {

using gtk::MainWindow;

// Steers the loop from any thread. Everything that touches GTK is scheduled onto the
// main thread, so a request made before the loop runs takes effect once it does.
class GtkControl final : public app::AppControl, public std::enable_shared_from_this<GtkControl> {
 public:
  void hide_windows() override {
    run_on_main([](GtkControl& control) {
      if (control.window_ != nullptr) control.window_->hide();
    });
  }

  void exit(int code) override {
    {
      std::lock_guard lock(mutex_);
      if (code_) return;
      code_ = code;
    }
    run_on_main([](GtkControl&) { gtk_main_quit(); });
  }

  int code() {
    std::lock_guard lock(mutex_);
    return code_.value_or(0);
  }

  // Main thread only.
  void attach(MainWindow* window) { window_ = window; }

 private:
  using Work = void (*)(GtkControl& control);

  struct Scheduled {
    std::shared_ptr<GtkControl> control;
    Work work;
  };

  void run_on_main(Work work) {
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto* s = static_cast<Scheduled*>(data);
          s->work(*s->control);
          return G_SOURCE_REMOVE;
        },
        new Scheduled{shared_from_this(), work},
        [](gpointer data) { delete static_cast<Scheduled*>(data); });
  }

  std::mutex mutex_;
  std::optional<int> code_;
  MainWindow* window_ = nullptr;
};

class GtkWindowLoop final : public app::EventLoop {
 public:
  Result<int> run(app::ShellPlan plan, app::AppContext context) override {
    (void)context;
    // The web view's data folder and the window's class are named after the program.
    g_set_prgname("corvantix");
    g_set_application_name(std::string(kMainWindow.title).c_str());
    if (!gtk_init_check(nullptr, nullptr)) {
      return make_error("cannot open a display for the window");
    }
    auto control = std::make_shared<GtkControl>();
    auto window = std::make_unique<MainWindow>(kMainWindow, plan.command_handler, plan.outbound,
                                               [control] { control->exit(0); });
    control->attach(window.get());
    if (plan.setup) plan.setup(control);
    gtk_main();
    control->attach(nullptr);
    window.reset();
    return control->code();
  }
};

}  // namespace

std::unique_ptr<app::EventLoop> make_window_loop() { return std::make_unique<GtkWindowLoop>(); }

}  // namespace corvantix::desktop
