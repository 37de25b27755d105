// The message vocabulary shared by the plug-in and its interface: the URIs
// and the record of their URIDs that each library maps once, while its
// instance is constructed, and only reads afterwards.
#pragma once

#include "common/KorvaneURI.h"

#include <lv2/atom/atom.h>
#include <lv2/parameters/parameters.h>
#include <lv2/urid/urid.h>

#define KORVANE__RawAudio KORVANE_URI "#RawAudio"
#define KORVANE__nChannels KORVANE_URI "#nChannels"
#define KORVANE__audioData KORVANE_URI "#audioData"
#define KORVANE__UIOn KORVANE_URI "#UIOn"
#define KORVANE__UIOff KORVANE_URI "#UIOff"
#define KORVANE__UISendState KORVANE_URI "#UISendState"
#define KORVANE__UIState KORVANE_URI "#UIState"
// The view settings' keys: the settings table (common/ViewSettings.h) names
// each one's row.
#define KORVANE__ui_dB_min KORVANE_URI "#ui-dB-min"
#define KORVANE__ui_dB_max KORVANE_URI "#ui-dB-max"
#define KORVANE__ui_log KORVANE_URI "#ui-log"
#define KORVANE__ui_linFreq KORVANE_URI "#ui-linFreq"
#define KORVANE__ui_peakHold KORVANE_URI "#ui-peakHold"

struct MessageURIDs {
  /// Maps every field through the host's map; a throwing map propagates.
  explicit MessageURIDs(const LV2_URID_Map* map)
      : atom_Vector(map->map(map->handle, LV2_ATOM__Vector)),
        atom_Bool(map->map(map->handle, LV2_ATOM__Bool)),
        atom_Float(map->map(map->handle, LV2_ATOM__Float)),
        atom_Int(map->map(map->handle, LV2_ATOM__Int)),
        atom_eventTransfer(map->map(map->handle, LV2_ATOM__eventTransfer)),
        param_sampleRate(map->map(map->handle, LV2_PARAMETERS__sampleRate)),
        RawAudio(map->map(map->handle, KORVANE__RawAudio)),
        nChannels(map->map(map->handle, KORVANE__nChannels)),
        audioData(map->map(map->handle, KORVANE__audioData)),
        UIOn(map->map(map->handle, KORVANE__UIOn)),
        UIOff(map->map(map->handle, KORVANE__UIOff)),
        UISendState(map->map(map->handle, KORVANE__UISendState)),
        UIState(map->map(map->handle, KORVANE__UIState)),
        ui_dB_min(map->map(map->handle, KORVANE__ui_dB_min)),
        ui_dB_max(map->map(map->handle, KORVANE__ui_dB_max)),
        ui_log(map->map(map->handle, KORVANE__ui_log)),
        ui_linFreq(map->map(map->handle, KORVANE__ui_linFreq)),
        ui_peakHold(map->map(map->handle, KORVANE__ui_peakHold)) {}

  LV2_URID atom_Vector;
  LV2_URID atom_Bool;
  LV2_URID atom_Float;
  LV2_URID atom_Int;
  LV2_URID atom_eventTransfer;
  LV2_URID param_sampleRate;
  LV2_URID RawAudio;
  LV2_URID nChannels;
  LV2_URID audioData;
  LV2_URID UIOn;
  LV2_URID UIOff;
  LV2_URID UISendState;
  LV2_URID UIState;
  // The settings' keys by name, for code that speaks of one setting; the
  // settings table's walks use SettingURIDs (common/SettingsWire.h).
  LV2_URID ui_dB_min;
  LV2_URID ui_dB_max;
  LV2_URID ui_log;
  LV2_URID ui_linFreq;
  LV2_URID ui_peakHold;
};
