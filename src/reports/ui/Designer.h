#pragma once
// The report designer: the page with its bands and objects, the field list, the property
// list, page setup, undo and redo, preview, and saving into the report's row or a design file.
// Every change is one undo step holding the documents before and after it, so undo gives back
// exactly the bytes there were.
#include "forms/a.h"
#include "reports/DesignOps.h"

#include <QStringList>

#include <functional>
#include <optional>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QTimer;
class QTreeWidget;
class QUndoStack;
class TDesignPropsEditor;
class TDesignRuler;
class TDesignView;
class TRep;

class TReportDesignerFrm : public TaFrm {
    Q_OBJECT
public:
    // rep (not owned) gives the data sets and values, the id a plain save writes (its Tag) and
    // the store; doc is the design as loaded.
    TReportDesignerFrm(QWidget* parent, TRep* rep, const TReportDoc& doc, const QString& title);
    ~TReportDesignerFrm() override;

    const TReportDoc& Doc() const { return doc_; }
    QStringList Selection() const;
    void SetSelection(const QStringList& names);
    TDesignCatalog Catalog() const { return catalog_; }
    QUndoStack* UndoStack() const { return undo_; }
    bool IsModified() const;

    // One undoable change: the whole document after it and the selection to show then.
    void Apply(const TReportDoc& after, const QString& what, const QStringList& selection);
    // An edit of the document as it is now; nothing happens when it throws (the message shows)
    // or changes nothing.
    void Edit(const QString& what, const std::function<QStringList(TReportDoc&)>& change);

    // Plain save into the report's row; false (with the message shown) when it failed.
    bool Save();
    void SaveAs();
    void OpenFile();
    void PreviewClick();
    void PageSetupClick();
    void Copy();
    void Cut();
    void Paste();
    // Opens the expression editor on a text or barcode object.
    void EditExpression(const QString& name);

    // Unsaved changes go to the user's data folder every minute, and a restart offers them.
    void AutoSave();
    void OfferRestore();
    QString AutosavePath() const;
    static int& AutosaveInterval(); // milliseconds

    TDesignView* View1;
    TDesignRuler* RulerH1;
    TDesignRuler* RulerV1;
    TDesignPropsEditor* Props1;
    QTreeWidget* tvFields1;
    QComboBox* cmbZoom1;
    QLabel* lblStatus1;
    QMenu* mnuObject1;
    QAction* actSave1;
    QAction* actSaveAs1;
    QAction* actOpen1;
    QAction* actPreview1;
    QAction* actPageSetup1;
    QAction* actUndo1;
    QAction* actRedo1;
    QAction* actCut1;
    QAction* actCopy1;
    QAction* actPaste1;
    QAction* actDelete1;
    QAction* actSelectAll1;
    QAction* actDeleteBand1;
    QAction* actSnap1;
    QAction* actGrid1;

protected:
    void reject() override;
    void showEvent(QShowEvent* event) override;

private:
    void buildMenus(QWidget* host);
    void fillFields();
    void syncView(const TReportDoc& doc, const QStringList& selection);
    void selectionChanged();
    void propertyEdited(const QString& key, const QVariant& value);
    void updateTitle();
    void setZoomText(double zoom);
    void removeAutosave();
    QString targetBand() const;

    friend class TDesignCommand;
    TRep* rep_;
    TReportDoc doc_;
    QString title_;
    TDesignCatalog catalog_;
    QUndoStack* undo_;
    QTimer* autosave_;
    bool shown_ = false;
};
