// TOleControl: hosts one OLE control object without a window and drives it
// through its automation interface.
//
// A control class derives from it, supplies its creation data in its one
// override, InitControlData, and calls CreateOleObject from its constructor:
//
//   TCell::TCell(TComponent* owner) : TOleControl(owner) { CreateOleObject(); }
//
// Construction creates the control's object by class id and reads its
// miscellaneous status; the control is brought to the running state on the
// first property read or method call (CreateControl). Freeing the instance
// closes the control without saving, disconnects the sinks, clears its client
// site and releases it. COM must be initialised on the calling thread.
#pragma once

#include <functional>
#include <vector>

#include "platform/com/com.h"
#include "platform/component/component.h"

namespace hr {

// Creation data flags.
inline constexpr DWORD cfDeferSetClientSite = 0x1;  // never set the site at construction
inline constexpr DWORD cfForceSetClientSite = 0x2;  // always set the site at construction

struct TControlData {
  CLSID ClassID{};
  IID EventIID{};
  // The dispatch ids of the control's events, in the order of the event table.
  std::vector<DISPID> EventDispIDs;
  DWORD Flags = 0;
};

// An event handler; params are the event's arguments, last first.
using TOleEventHandler = std::function<void(DISPID id, DISPPARAMS& params)>;

class ControlSite;
class EventSink;

class TOleControl : public TComponent {
 public:
  ~TOleControl() override;

  // Brings the control to the running state: client site, InitNew, its
  // control interface and information, its automation interface, the
  // property-change and event sinks, ambient properties changed. Does nothing
  // when it already runs. Raises EOleSysError when a step fails.
  void CreateControl();
  bool Running() const { return static_cast<bool>(dispatch_); }

  // The control's OLE object (no reference taken; never null after construction).
  IOleObject* OleObject() const { return ole_object_.Get(); }
  DWORD MiscStatus() const { return misc_status_; }
  // The control's automation interface, running the control first.
  IDispatch* DefaultDispatch();

  // Reads an integer property by dispatch id (running the control first).
  int32_t GetIntegerProp(DISPID id);

  // The handler of the event with dispatch id (one of EventDispIDs); an
  // event without a handler has no effect. Raises for an unknown id.
  void SetEventHandler(DISPID id, TOleEventHandler handler);

 protected:
  explicit TOleControl(TComponent* owner);

  // Fills in the control's creation data.
  virtual void InitControlData(TControlData& data) = 0;

  // Creates the control's object: CoCreateInstance for IOleObject (in-process
  // or local server), its miscellaneous status, its client site when the
  // status asks for the site first, its IPersistStreamInit. The most derived
  // constructor calls it once. Raises EOleSysError and leaves nothing behind
  // when a step fails.
  void CreateOleObject();

 private:
  friend class EventSink;
  void ConnectSinks();
  void DisconnectSinks();
  void ReleaseAll() noexcept;
  HRESULT InvokeEvent(DISPID id, DISPPARAMS& params, EXCEPINFO* excep_info);

  TControlData data_;
  std::vector<TOleEventHandler> handlers_;
  DWORD misc_status_ = 0;
  bool site_set_ = false;
  bool initialized_ = false;
  ComPtr<IOleObject> ole_object_;
  ComPtr<IPersistStreamInit> persist_;
  ComPtr<IOleControl> ole_control_;
  ComPtr<IDispatch> dispatch_;
  ComPtr<ControlSite> site_;
  ComPtr<EventSink> event_sink_;
  DWORD property_cookie_ = 0;
  DWORD event_cookie_ = 0;
};

}  // namespace hr
