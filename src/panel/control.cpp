/*
 * Holds the state of window controls and announces changes by signal; a setter stores the new
 * value before it emits, so a handler reads the new state. ListControl keeps its selection on the
 * same line while others come and go, and reports both lines and selection through itemsChanged().
 */
#include "panel/control.h"

#include <algorithm>

namespace tarnvik {

void Control::SetText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  emit changed();
}

void Control::SetChecked(bool checked) {
  if (checked == checked_) return;
  checked_ = checked;
  emit changed();
}

void Control::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  emit changed();
}

void Control::SetReadOnly(bool readOnly) {
  if (readOnly == readOnly_) return;
  readOnly_ = readOnly;
  emit changed();
}

QString ListControl::GetText(int index) const {
  return index >= 0 && index < GetCount() ? items_[index] : QString();
}

int ListControl::AddString(const QString& item) {
  items_.append(item);
  emit itemsChanged();
  return GetCount() - 1;
}

int ListControl::InsertString(int index, const QString& item) {
  // An index outside the list, such as -1, appends.
  if (index < 0 || index > GetCount()) index = GetCount();
  items_.insert(index, item);
  // The selected line moves down when one is put at or before it: inserting at 2 turns selection 2
  // into 3.
  if (selection_ >= index) ++selection_;
  emit itemsChanged();
  return index;
}

int ListControl::DeleteString(int index) {
  if (index < 0 || index >= GetCount()) return -1;
  items_.removeAt(index);
  if (selection_ == index) selection_ = -1;
  else if (selection_ > index) --selection_;
  emit itemsChanged();
  return GetCount();
}

void ListControl::DeleteFirst(int count) {
  count = std::min(count, GetCount());
  if (count <= 0) return;
  items_.remove(0, count);
  // Dropping 3 lines turns selection 5 into 2; a dropped selection, or none, ends as -1.
  selection_ = selection_ >= count ? selection_ - count : -1;
  emit itemsChanged();
}

void ListControl::ResetContent() {
  if (items_.isEmpty() && selection_ == -1) return;
  items_.clear();
  selection_ = -1;
  emit itemsChanged();
}

void ListControl::SetCurSel(int index) {
  if (index < -1 || index >= GetCount()) index = -1;
  if (index != selection_) {
    selection_ = index;
    emit itemsChanged();
  }
  // Also done when the selection stays the same, which puts back an edit text that has since
  // changed.
  if (index >= 0) SetText(items_[index]);
}

}  // namespace tarnvik
