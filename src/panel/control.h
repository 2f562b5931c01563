#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace tarnvik {

// The model of one window control: what the station logic reads and writes, and
// what a view shows. Every change emits changed(); setting a value it already has
// emits nothing.
class Control : public QObject {
  Q_OBJECT
 public:
  explicit Control(QObject* parent = nullptr) : QObject(parent) {}

  QString Text() const { return text_; }
  void SetText(const QString& text);
  bool Checked() const { return checked_; }
  void SetChecked(bool checked);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly);

 signals:
  void changed();

 private:
  QString text_;
  bool checked_ = false;
  bool enabled_ = true;
  bool readOnly_ = false;
};

// A list box, or a drop-down list with its edit text (Text()). Indexes count from 0;
// a selection of -1 is none.
class ListControl : public Control {
  Q_OBJECT
 public:
  explicit ListControl(QObject* parent = nullptr) : Control(parent) {}

  const QStringList& Items() const { return items_; }
  int GetCount() const { return static_cast<int>(items_.size()); }
  QString GetText(int index) const;
  // Returns the index of the new line.
  int AddString(const QString& item);
  int InsertString(int index, const QString& item);
  // Returns the number of lines left, -1 for an index out of range.
  int DeleteString(int index);
  // The first count lines in one change, so a view rebuilds once.
  void DeleteFirst(int count);
  void ResetContent();
  int CurSel() const { return selection_; }
  // A drop-down list also shows the selected line in its edit text.
  void SetCurSel(int index);

 signals:
  void itemsChanged();

 private:
  QStringList items_;
  int selection_ = -1;
};

}  // namespace tarnvik
