// QObject: root of most library classes: an optional name, the class name
// and a one-line debug description.
#pragma once

class QObject {
 public:
  QObject();
  virtual const char* ClassName() const = 0;
  virtual void DbgPrint() const;
  virtual ~QObject();

  const char* GetName() const;     // "<unnamed_QObject>" without name
  void SetName(const char* name);  // null stores "<null-named>"

 protected:
  char* name;  // qstrdup copy or null

 private:
  QObject(const QObject&) = delete;
  QObject& operator=(const QObject&) = delete;
};

// Object-list reports; the system keeps no list, so they only say so.
void QObjectReport(const char* label);
void QObjectReportNew(const char* label);
