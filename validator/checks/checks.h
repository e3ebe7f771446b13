// Every check of the validator, one family per file in this folder; the
// registry puts them in order.
#pragma once

#include "check.h"

namespace validator
{
void CheckExports(CheckContext& c);
void CheckDescription(CheckContext& c);
void CheckCreation(CheckContext& c);
void CheckIndependence(CheckContext& c);
void CheckPinDescriptions(CheckContext& c);
void CheckLifecycle(CheckContext& c);
void CheckKnownRequests(CheckContext& c);
void CheckUnknownRequests(CheckContext& c);
void CheckProcessRoutine(CheckContext& c);
void CheckEvents(CheckContext& c);
void CheckHostTraffic(CheckContext& c);
void CheckNullAudioCallback(CheckContext& c);
void CheckPinFuzz(CheckContext& c);
void CheckRecordWords(CheckContext& c);
void CheckRealTime(CheckContext& c);
void CheckCloseFrees(CheckContext& c);

void FatalNullGuiCallback(CheckContext& c);
void FatalAudioRequest7(CheckContext& c);
void FatalAudioRequest10(CheckContext& c);
void FatalLateEvent(CheckContext& c);
void FatalPatchStoreRule(CheckContext& c);
void FatalStatusWithoutPins(CheckContext& c);
void FatalStatusPastLastPin(CheckContext& c);
}  // namespace validator
