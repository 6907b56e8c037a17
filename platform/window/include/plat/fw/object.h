// The framework's object root: run-time class records (the class's name,
// its base, and a maker for dynamic creation) and CObject.
//
//   class X : public CWnd { DECLARE_DYNCREATE(X) ... };
//   IMPLEMENT_DYNCREATE(X, CWnd)
//   CObject* o = RUNTIME_CLASS(X)->CreateObject();   // a new X
//   o->IsKindOf(RUNTIME_CLASS(CWnd))                  // true
//
// Run-time class records are made on first use and live for the process;
// any thread may read them.
#pragma once
#include "plat/types.h"

class CObject;

struct CRuntimeClass {
  LPCSTR m_lpszClassName;
  int m_nObjectSize;
  UINT m_wSchema;
  CObject* (*m_pfnCreateObject)();
  CRuntimeClass* (*m_pfnGetBaseClass)();

  // A new object of the class (nullptr when the class is not dynamically
  // creatable); the caller owns it.
  CObject* CreateObject() const;
  BOOL IsDerivedFrom(const CRuntimeClass* base) const;
  // A class whose record has been made, by name; nullptr when none.
  static CRuntimeClass* FromName(LPCSTR name);
  // Called by the records' makers; not for direct use.
  static void Register(CRuntimeClass* rc);
};

class CObject {
 public:
  virtual ~CObject() = default;
  virtual CRuntimeClass* GetRuntimeClass() const { return GetThisClass(); }
  BOOL IsKindOf(const CRuntimeClass* rc) const { return GetRuntimeClass()->IsDerivedFrom(rc); }
  static CRuntimeClass* GetThisClass();

 protected:
  CObject() = default;
  CObject(const CObject&) = default;
  CObject& operator=(const CObject&) = default;
};

#define RUNTIME_CLASS(class_name) (class_name::GetThisClass())

#define DECLARE_DYNAMIC(class_name)         \
 public:                                    \
  static CRuntimeClass* GetThisClass();     \
  CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
  DECLARE_DYNAMIC(class_name)         \
  static CObject* CreateObject();

#define QMZ_IMPLEMENT_RUNTIMECLASS(class_name, base_name, maker)                                            \
  CRuntimeClass* class_name::GetThisClass() {                                                              \
    static CRuntimeClass* rc = [] {                                                                         \
      auto* r = new CRuntimeClass{#class_name, static_cast<int>(sizeof(class_name)), 0xFFFF, maker,         \
                                  &base_name::GetThisClass};                                                \
      CRuntimeClass::Register(r);                                                                           \
      return r;                                                                                             \
    }();                                                                                                    \
    return rc;                                                                                              \
  }                                                                                                         \
  CRuntimeClass* class_name::GetRuntimeClass() const { return class_name::GetThisClass(); }

#define IMPLEMENT_DYNAMIC(class_name, base_name) QMZ_IMPLEMENT_RUNTIMECLASS(class_name, base_name, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_name)                       \
  CObject* class_name::CreateObject() { return new class_name; }         \
  QMZ_IMPLEMENT_RUNTIMECLASS(class_name, base_name, &class_name::CreateObject)
