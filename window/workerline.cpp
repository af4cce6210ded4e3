#include "window/workerline.h"

#include <algorithm>

#include <QTimer>

#include "control/runtexts.h"
#include "window/boundary.h"

// --- TFramePacer --------------------------------------------------------------------------

TFramePacer::TFramePacer(QWidget* AWidget) : FWidget(AWidget), FTimer(new QTimer(AWidget))
{
  FTimer->setSingleShot(true);
  FTimer->setInterval(16);
  // Painted here and now: the update request that letting the updates go posts has a low
  // priority, so the hand-offs queued before it would hold the widget again and lose the frame.
  QObject::connect(FTimer, &QTimer::timeout, AWidget, [AWidget] {
    AWidget->setUpdatesEnabled(true);
    AWidget->repaint();
  });
}

void TFramePacer::Changing()
{
  if (FTimer->isActive())
    return;
  FWidget->setUpdatesEnabled(false);
  FTimer->start();
}

// --- TWorkerLine ---------------------------------------------------------------------------

void TWorkerLine::Bind(TReadLine* AStatus, QProgressBar* ABar, TFramePacer* APacer)
{
  FStatus = AStatus;
  FBar = ABar;
  FPacer = APacer;
  FMax = ABar->maximum();
  FPosition = ABar->value();
}

void TWorkerLine::SetText(const std::string& AText)
{
  CheckMainThread();
  // A label of one line shows only the first of several: the reason of an error follows a break.
  const QString Text = WidgetText(OneLine(AText));
  if (Text == FStatus->text())
    return;
  FPacer->Changing();
  FStatus->SetText(Text);
}

void TWorkerLine::SetPosition(int32_t APosition)
{
  CheckMainThread();
  FPosition = APosition;
  ShowPosition();
}

void TWorkerLine::SetMax(int32_t AMax)
{
  CheckMainThread();
  FMax = AMax;
  ShowPosition();
}

int32_t TWorkerLine::Max() const
{
  CheckMainThread();
  return FMax;
}

void TWorkerLine::ShowPosition()
{
  // A bar without a positive maximum stays empty; Qt would animate a range of 0 to 0.
  const int Max = std::max(FMax, 1);
  const int Position = std::clamp(FPosition, 0, std::max(FMax, 0));
  if (FBar->maximum() == Max && FBar->value() == Position)
    return;
  // QProgressBar paints itself at once on every new value, unless its updates are held.
  FPacer->Changing();
  FBar->setRange(0, Max);
  FBar->setValue(Position);
}
