// The framework the suite's windows are written against: run-time classes,
// message maps, CWnd, CDC, CDialog with data exchange, the typed controls
// (with the image list, header, list view and tree view), CMenu, threads and the
// application object, CString and the geometry classes. See the headers under plat/fw/ for each part's contract.
#pragma once
#include "plat/fw/string.h"
#include "plat/fw/geometry.h"
#include "plat/fw/object.h"
#include "plat/fw/msgmap.h"
#include "plat/fw/cmdtarget.h"
#include "plat/fw/wnd.h"
#include "plat/fw/dc.h"
#include "plat/fw/dialog.h"
#include "plat/fw/controls.h"
#include "plat/fw/listctrl.h"
#include "plat/fw/treectrl.h"
#include "plat/fw/menu.h"
#include "plat/fw/app.h"
#include "plat/fw/collections.h"
#include "plat/fw/scrollview.h"
