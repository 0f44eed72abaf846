// The framework's root class and its run-time class information: every class declared with
// DECLARE_DYNAMIC knows its name and base, and one declared with DECLARE_DYNCREATE can be made
// from its CRuntimeClass (or its name), as the document template makes documents, frames and
// views.
#pragma once

#include "platform/core/types.h"

class CObject;
class CArchive;

struct CRuntimeClass {
  LPCSTR m_lpszClassName;
  int m_nObjectSize;
  CObject* (*m_pfnCreateObject)();  // null for classes that cannot be made dynamically
  const CRuntimeClass* m_pBaseClass;

  // A new object of the class, or null when it cannot be made dynamically.
  CObject* CreateObject() const;
  BOOL IsDerivedFrom(const CRuntimeClass* base) const;
  // The class registered under `name` by IMPLEMENT_DYNAMIC or IMPLEMENT_DYNCREATE, or null.
  static const CRuntimeClass* FromName(LPCSTR name);
};

namespace krv {
// Makes a class findable by name; IMPLEMENT_DYNAMIC and IMPLEMENT_DYNCREATE define one.
struct RuntimeClassRegistration {
  explicit RuntimeClassRegistration(const CRuntimeClass* cls);
};
}  // namespace krv

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

#define DECLARE_DYNAMIC(class_name)             \
 public:                                        \
  static const CRuntimeClass class##class_name; \
  const CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
  DECLARE_DYNAMIC(class_name)         \
  static CObject* CreateObject();

#define KRV_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, create)                          \
  const CRuntimeClass class_name::class##class_name {                                            \
#class_name, sizeof(class_name), create, RUNTIME_CLASS(base_class_name)                      \
  };                                                                                             \
  const CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); } \
  static const ::krv::RuntimeClassRegistration krvRuntimeClass##class_name(                      \
      RUNTIME_CLASS(class_name));

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
  KRV_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)         \
  CObject* class_name::CreateObject() { return new class_name; } \
  KRV_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, &class_name::CreateObject)

class CObject {
 public:
  virtual ~CObject() = default;
  static const CRuntimeClass classCObject;
  virtual const CRuntimeClass* GetRuntimeClass() const;
  BOOL IsKindOf(const CRuntimeClass* cls) const;
  // Documents override it; nothing in this system is ever stored.
  virtual void Serialize(CArchive& archive);

 protected:
  CObject() = default;
};

// The argument of Serialize. No archive is ever opened here (nothing is stored), so it only
// answers which way it would go.
class CArchive {
 public:
  enum Mode { load = 1, store = 0 };
  explicit CArchive(Mode mode) : m_mode(mode) {}
  BOOL IsStoring() const { return m_mode == store; }
  BOOL IsLoading() const { return m_mode == load; }

 private:
  Mode m_mode;
};
