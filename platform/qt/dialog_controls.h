// The controls of a window built from a dialog template, by their number in
// the template, noted once as the window makes them. The window then takes
// the ones it works with as typed pointers (Get): a number the template
// lacks, or a control of another kind, is a fault of the program, so it
// stops at once rather than quietly doing nothing.
//
//   DialogControls controls(103);
//   controls.Add(1018, new QLineEdit(this));
//   QLineEdit* input = controls.Get<QLineEdit>(1018);
#pragma once

#include <QWidget>
#include <map>

namespace velmarind {

class DialogControls {
 public:
  explicit DialogControls(int templateId) : m_templateId(templateId) {}

  // Notes control w under its number id (not 0: the template's controls
  // without a number are not noted) and tags it with it: the property
  // "ctrlId" and the object name "ctl<id>". A number given twice stops the
  // program.
  void Add(int id, QWidget* w);

  // The control with number id, nullptr if the template has none.
  QWidget* Find(int id) const;

  // The control with number id as a T; none, or one of another kind, stops
  // the program.
  template <typename T>
  T* Get(int id) const {
    T* control = qobject_cast<T*>(Find(id));
    if (control == nullptr) NoControl(id);
    return control;
  }

 private:
  [[noreturn]] void NoControl(int id) const;

  int m_templateId;
  std::map<int, QWidget*> m_controls;
};

}  // namespace velmarind
