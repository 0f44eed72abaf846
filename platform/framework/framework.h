// Everything a program on the framework includes: the application, documents, frames and views,
// dialogs, controls, windows, message maps, strings and the drawing classes.
#pragma once

#include "platform/framework/app.h"
#include "platform/framework/controls.h"
#include "platform/framework/cstring.h"
#include "platform/framework/dialog.h"
#include "platform/framework/message_box.h"
#include "platform/framework/doc_view.h"
#include "platform/framework/object.h"
#include "platform/framework/wnd.h"
#include "platform/gfx/gdi_classes.h"
#include "platform/ui/shell.h"
