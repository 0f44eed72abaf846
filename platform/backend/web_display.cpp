/*
 * Extends a display's present function so that a frame goes to the previous function first, when
 * there is one, then to the server.
 */
#include "platform/backend/displays.h"
#include "platform/backend/web_server.h"

namespace krv {

void MirrorOnWeb(ui::Display& display, std::shared_ptr<WebServer> server) {
  display.name += "+web";
  display.present = [shown = std::move(display.present),
                     server = std::move(server)](const Surface& screen) {
    if (shown) shown(screen);
    server->Submit(screen);
  };
}

}  // namespace krv
