/*
 * Keeps the settings the pages share in plain fields, which the view and pages read and change
 * directly or through the setters. Creating a new document takes the model and port from the
 * application object, when there is one, and resets everything else.
 */
#include "app/shell/krvmx10_doc.h"

#include "app/shell/adapter_app.h"

IMPLEMENT_DYNCREATE(CKRVMX10Doc, CDocument)

BEGIN_MESSAGE_MAP(CKRVMX10Doc, CDocument)
END_MESSAGE_MAP()

CKRVMX10Doc::CKRVMX10Doc() : m_model(ADAPTER_KRV_AO10), m_portNumber(1) { ClearSettings(); }

void CKRVMX10Doc::ClearSettings() {
  for (PortMode& mode : m_gpioMode) mode = PORT_MODE_INPUT;
  m_sampling = 0;
  m_channel = 0;
  m_inputMode = 0;
  m_periodIndex = 0;
  m_periodUnit = 0;
  m_memoryLength = 0;
  m_triggerSource = 0;
  m_daChannel = 0;
  m_daStep = 0;
  m_daVolts = 0.0;
  m_daOutputOn = 0;
  m_gpioInputs = 0;
  m_gpioOutputs = 0;
}

BOOL CKRVMX10Doc::OnNewDocument() {
  if (!CDocument::OnNewDocument()) return FALSE;
  // Normally both are still 0 here: the main view copies them again after connecting.
  if (CAdapterApp* app = AdapterApp()) {
    m_model = app->m_model;
    m_portNumber = app->m_portNumber;
  }
  // A single-document template reuses its document object, so the constructor's reset would not
  // cover a second new document.
  ClearSettings();
  return TRUE;
}

void CKRVMX10Doc::Serialize(CArchive&) {}

int CKRVMX10Doc::GetSampleCount() const {
  switch (m_memoryLength) {
    case 0:
      return 1024;
    case 1:
      return 2048;
    case 2:
      return 4096;
    case 3:
      return 8192;
    case 4:
    case 5:
      return 16384;
    default:
      return 0;
  }
}
