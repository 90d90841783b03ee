#!/bin/sh
# Runs the GUI tests that picture their windows under a real X server, at scale 1 and 2 and with a
# dark palette, and keeps the pictures in <folder>/1x, <folder>/2x and <folder>/dark (build
# artefacts to look at: texts not cut off, controls aligned, mnemonics shown, artwork crisp,
# check boxes visible). The wizard's pages, in both modes and with the finish page after errors,
# land in <folder>/<variant>/wizard (their tests need the test server and skip without it).
# Usage: xvfb_screenshots.sh <test_gui> <screenshot folder> [<test_wizard>]
set -eu
tests=$1
shots=$2
wizard_tests=${3:-}
command -v xvfb-run >/dev/null 2>&1 || { echo "skipped: xvfb-run is not installed"; exit 77; }
filter='MessageBoxes.CaptionIconButtonsAndEnter:Shell.FirstShow:Shell.WizardButtons:Shell.NavigationFollowsThePages:ErrorDialog.CaptionTextAndButtons:ItemDialog.OkChecksInOrder'
wizard_filter='WizardFlow.*:WizardAdvanced.*:WizardCancel.*:WizardItemDialog.TablesSavedAsTheShorterKey:WizardItemDialog.UnreachableServerKeepsTheKeys:WizardWatermark.*'
for variant in 1x 2x dark; do
  scale=1 dark=0
  [ "$variant" = 2x ] && scale=2
  [ "$variant" = dark ] && dark=1
  rm -rf "$shots/$variant"
  VKP_SCREENSHOT_DIR="$shots/$variant" QT_SCALE_FACTOR=$scale VKP_DARK_PALETTE=$dark QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1600x1200x24" "$tests" --gtest_filter="$filter"
  [ -z "$wizard_tests" ] || VKP_SCREENSHOT_DIR="$shots/$variant" QT_SCALE_FACTOR=$scale VKP_DARK_PALETTE=$dark \
    QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1600x1200x24" "$wizard_tests" --gtest_filter="$wizard_filter"
done
ls "$shots"/1x "$shots"/2x "$shots"/dark
