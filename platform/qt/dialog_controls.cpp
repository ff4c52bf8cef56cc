/*
 * Keeps one widget per template number, so a lookup has a single answer and a wrong number ends
 * the program with a message naming the template.
 */
#include "platform/qt/dialog_controls.h"

#include <QtGlobal>

namespace velmarind {

void DialogControls::Add(int id, QWidget* w) {
  if (id == 0 || w == nullptr)
    qFatal("dialog template %d: control %d noted without a number or a widget", m_templateId, id);
  // emplace never overwrites: a repeated number returns false and stops here.
  if (!m_controls.emplace(id, w).second) qFatal("dialog template %d has two controls %d", m_templateId, id);
  w->setObjectName(QStringLiteral("ctl%1").arg(id));
  w->setProperty("ctrlId", id);
}

QWidget* DialogControls::Find(int id) const {
  auto it = m_controls.find(id);
  return it == m_controls.end() ? nullptr : it->second;
}

void DialogControls::NoControl(int id) const {
  qFatal("dialog template %d has no control %d of the kind the dialog uses", m_templateId, id);
}

}  // namespace velmarind
