/*
 * Answers run-time class questions from static CRuntimeClass records, each linked to its base;
 * static registration objects collect them for lookup by name.
 */
#include "platform/framework/object.h"

#include <cstring>
#include <vector>

namespace {

// A function-local static, so the list exists when the first static registration, from whichever
// source file, pushes to it.
std::vector<const CRuntimeClass*>& Registered() {
  static std::vector<const CRuntimeClass*> classes;
  return classes;
}

}  // namespace

krv::RuntimeClassRegistration::RuntimeClassRegistration(const CRuntimeClass* cls) {
  Registered().push_back(cls);
}

CObject* CRuntimeClass::CreateObject() const {
  return m_pfnCreateObject ? m_pfnCreateObject() : nullptr;
}

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
  for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass) {
    // The walk starts at the class itself, so a class counts as derived from itself.
    if (c == base) return TRUE;
  }
  return FALSE;
}

const CRuntimeClass* CRuntimeClass::FromName(LPCSTR name) {
  if (!name) return nullptr;
  for (const CRuntimeClass* c : Registered()) {
    if (std::strcmp(c->m_lpszClassName, name) == 0) return c;
  }
  return nullptr;
}

const CRuntimeClass CObject::classCObject{"CObject", sizeof(CObject), nullptr, nullptr};

const CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

BOOL CObject::IsKindOf(const CRuntimeClass* cls) const {
  return GetRuntimeClass()->IsDerivedFrom(cls);
}

void CObject::Serialize(CArchive&) {}
