#!/usr/bin/env bash
# The review under xfce4-panel with xfce4-notifyd; the panel runs before the
# program starts (see panel_review.sh).
source "$(dirname "$0")/panel_review.sh" xfce first "$@"
