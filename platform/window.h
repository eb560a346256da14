// SPDX-License-Identifier: MIT
// The small dialog framework that the program is written against: windows
// and controls addressed by id, dialogs built from window templates (modal,
// or beside the main window), the data exchange between controls and
// members, window timers, message boxes and a message map that routes the
// window's messages to member functions. It offers what the program uses and
// nothing more.
//
// The headers here are the interface and name nothing of a toolkit; each
// implementation lives in a folder of its own, chosen by the build: qt/ on
// Qt Widgets (Linux), win32/ on the system's own controls (Windows).
//
// Where each piece lives:
//   cwnd.h            a window or control addressed by id (CWnd): its text,
//                     place, size and showing, painting (CPaintDC); rect.h
//                     CRect and CPoint, bitmap.h pictures as pixels
//   canvas.h          pictures the program draws (Surface) and the drawing
//                     on them (Canvas: pens, brushes, text)
//   message_map.h     messages and the message map
//   dialog.h          dialogs, modal or beside their owner, resizable,
//                     their timers, posted calls and watched handles
//   system_menu.h     the window menu
//   list_ctrl.h       the report list (CListCtrl) and its notifications
//   data_exchange.h   DDX_*; text_exchange.h how numbers are read
//   message_box.h     the message-box seam; file_dialog.h the file-name seam
//   clipboard.h, picture_file.h  the clipboard and PNG files
//   application.h     CWinApp and AfxWinMain
//   resources.h       the program's templates, strings and pictures, which it
//                     registers at start-up; LoadIcon, LoadBitmap, LoadString
// In qt/: handles.h (handle to widget, pixels to images), template_builder
// (a template turned into widgets), dialog_window (the dialog's own window),
// one file pair per control kind (list_view: the report list and CListCtrl
// on it; chart_area: the one the dialog paints), japanese_support
// (translations and the font check at start-up), canvas (a surface as an
// image, drawn by QPainter).
// In win32/: win32_api.h (the one place where <windows.h> meets the layer's
// names), dialog_win32 (the dialog procedure, and the modeless dialogs' keys
// beside the modal loop), chart_area_win32 (the chart area's window class),
// list_ctrl_win32 (CListCtrl on the system's list view), canvas_win32 (a
// surface as a DIB section, drawn by GDI), one file per piece around them;
// dialog_template_win32 (the in-memory template), gdi_bitmap_win32 (pixels
// on GDI) and png_writer need nothing of the layer.
#pragma once

#include "platform/application.h"
#include "platform/bitmap.h"
#include "platform/cwnd.h"
#include "platform/data_exchange.h"
#include "platform/dialog.h"
#include "platform/dialog_template.h"
#include "platform/list_ctrl.h"
#include "platform/message_box.h"
#include "platform/message_map.h"
#include "platform/resources.h"
#include "platform/system_menu.h"
#include "platform/win_defs.h"
