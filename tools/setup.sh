#!/bin/sh
# Installs the build tools that a fresh machine lacks (bison, flex, the
# GoogleTest sources and the clingo and sqlite3 peers used by the differential
# tests).
set -e
missing=""
command -v bison >/dev/null 2>&1 || missing="$missing bison"
command -v flex >/dev/null 2>&1 || missing="$missing flex"
command -v cmake >/dev/null 2>&1 || missing="$missing cmake"
command -v g++ >/dev/null 2>&1 || missing="$missing g++"
command -v python3 >/dev/null 2>&1 || missing="$missing python3"
[ -f /usr/include/gtest/gtest.h ] || missing="$missing libgtest-dev"
[ "${ZEKO_NO_PEER:-0}" = 1 ] || command -v clingo >/dev/null 2>&1 || missing="$missing gringo"
[ "${ZEKO_NO_PEER:-0}" = 1 ] || command -v sqlite3 >/dev/null 2>&1 || missing="$missing sqlite3"
[ -z "$missing" ] && exit 0
if [ "$(id -u)" != 0 ] || ! command -v apt-get >/dev/null 2>&1; then
    echo "setup: please install:$missing" >&2
    case "$missing" in *bison*|*flex*|*cmake*|*g++*) exit 1 ;; esac
    exit 0
fi
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -q $missing >/dev/null 2>&1 || {
    apt-get update -q >/dev/null 2>&1 || true
    apt-get install -y -q $missing >/dev/null
}
