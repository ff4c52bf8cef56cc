#!/usr/bin/env bash
# The review under lxqt-panel with lxqt-notificationd; the program starts
# three seconds before the panel, as at a log-on (see panel_review.sh).
source "$(dirname "$0")/panel_review.sh" lxqt late "$@"
