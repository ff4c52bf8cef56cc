#!/usr/bin/env bash
# The review under lxqt-panel with lxqt-notificationd; the panel runs before
# the program starts (see panel_review.sh).
source "$(dirname "$0")/panel_review.sh" lxqt first "$@"
