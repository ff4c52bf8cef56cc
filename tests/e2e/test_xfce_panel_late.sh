#!/usr/bin/env bash
# The review under xfce4-panel with xfce4-notifyd; the program starts three
# seconds before the panel, as at a log-on (see panel_review.sh).
source "$(dirname "$0")/panel_review.sh" xfce late "$@"
