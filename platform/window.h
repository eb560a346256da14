// SPDX-License-Identifier: MIT
// The small dialog framework that the program is written against, on Qt
// Widgets: windows and controls addressed by id, modal dialogs built from
// window templates, the data exchange between controls and members, window
// timers, message boxes and a message map that routes the window's messages
// to member functions. It offers what the program uses and nothing more.
//
// Where each piece lives:
//   cwnd.h            a window or control addressed by id (CWnd), painting;
//                     window_widget.h what CWnd asks of the widget behind it
//   message_map.h     messages and the message map
//   dialog.h          modal dialogs (dialog.cpp; timers in dialog_timers.cpp,
//                     message routing in dialog_messages.cpp)
//   template_builder  how a template is turned into widgets
//   dialog_window     the dialog's own Qt window; system_menu its window menu
//   static_control, push_button, group_box, edit_control, combo_box, up_down,
//   trackbar, progress_bar: one file pair per control kind
//   data_exchange.h   DDX_*; text_exchange.h how numbers are read
//   message_box.h     the message-box seam
//   application.h     CWinApp and AfxWinMain; japanese_support.h Qt's
//                     Japanese translations and the font check at start-up
//   resources.h       the program's templates, strings and pictures, which it
//                     registers at start-up; LoadIcon, LoadBitmap, LoadString
#pragma once

#include "platform/application.h"
#include "platform/cwnd.h"
#include "platform/data_exchange.h"
#include "platform/dialog.h"
#include "platform/dialog_template.h"
#include "platform/message_box.h"
#include "platform/message_map.h"
#include "platform/resources.h"
#include "platform/system_menu.h"
#include "platform/win_defs.h"
