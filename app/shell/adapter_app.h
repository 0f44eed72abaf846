// CAdapterApp: the part of the application object the document and the pages reach: the adapter
// link it owns and what start-up found. The application class derives from it, so a page
// includes this header and never the application class, which includes the pages.
#pragma once

#include <cstdint>

#include "app/link/adapter_link.h"
#include "platform/framework/framework.h"

class CAdapterApp : public CWinApp {
 public:
  CAdapterApp() : CWinApp(nullptr) {}

  CAdapterLink m_link;
  std::int32_t m_portNumber = 0;  // 0 until Connect found a port
  AdapterModel m_model = ADAPTER_KRV_MX10;
};

// The current application object; null before it is made.
inline CAdapterApp* AdapterApp() { return static_cast<CAdapterApp*>(AfxGetApp()); }

// The adapter link as the pages reach it: the current application object's m_link.
inline CAdapterLink& AppLink() { return AdapterApp()->m_link; }
