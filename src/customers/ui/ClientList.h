#pragma once
// The register in the main window's client panel: the customer grid over the client manager,
// newest purchase first, with the grid's own popup menu (which the Edit menu copies). The
// customer commands (add, change, delete, find, print) come with the customer windows; until
// then their buttons and entries stay disabled.
#include "forms/Base.h"

#include <memory>

class TClientDBGrid;
class TClientMgr;

class TClientListFrame : public TBaseFrame {
    Q_OBJECT
public:
    explicit TClientListFrame(QWidget* parent = nullptr);
    ~TClientListFrame() override;

    TClientMgr* ClientMgr() const { return mgr_.get(); }
    TClientDBGrid* Grid() const { return dgClient1; }

private:
    std::unique_ptr<TClientMgr> mgr_;
    TClientDBGrid* dgClient1;
};
