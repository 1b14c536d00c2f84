/*
 * Moves messages from a blocking queue to the GTK main thread. The worker thread pops and formats
 * each message into a shared batch, and an idle callback empties that batch and delivers it. Text
 * from send joins the same batch, which keeps one order for both sources.
 */
#include "desktop/gtk/outbound_pump.h"

#include <glib.h>

#include <utility>

#include "desktop/bridge_protocol.h"

namespace corvantix::desktop::gtk {

OutboundPump::OutboundPump(std::shared_ptr<runtime::OutboundQueue> queue, Deliver deliver)
    : queue_(std::move(queue)), shared_(std::make_shared<Shared>()) {
  shared_->deliver = std::move(deliver);
  thread_ = std::thread([queue = queue_, shared = shared_] {
    while (std::optional<runtime::Message> message = queue->pop()) {
      if (shared->batch.add(desktop::format_outbound(*message))) schedule_drain(shared);
    }
  });
}

OutboundPump::~OutboundPump() {
  // Set before the queue closes, so drains already scheduled deliver nothing; closing ends the
  // worker's blocking pop, without which the join would wait forever.
  shared_->stopped = true;
  queue_->close();
  thread_.join();
}

void OutboundPump::send(std::string text) {
  if (shared_->batch.add(std::move(text))) schedule_drain(shared_);
}

void OutboundPump::schedule_drain(const std::shared_ptr<Shared>& shared) {
  // The source keeps the shared part alive; a drain that runs after the pump is gone
  // finds it stopped.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        Shared& s = **static_cast<std::shared_ptr<Shared>*>(data);
        for (const std::string& text : s.batch.take()) {
          if (!s.stopped) s.deliver(text);
        }
        return G_SOURCE_REMOVE;
      },
      new std::shared_ptr<Shared>(shared),
      [](gpointer data) { delete static_cast<std::shared_ptr<Shared>*>(data); });
}

}  // namespace corvantix::desktop::gtk
