# SPDX-License-Identifier: MIT
# Who publishes velk and where help is found, for every package: the Debian
# package's maintainer and vendor, the Windows installer's publisher and help
# link. Until project() has a HOMEPAGE_URL the help link is the maintainers'
# address.
set(VELK_PUBLISHER "The velk developers")
set(VELK_CONTACT "velk@example.org")
set(VELK_MAINTAINER "${VELK_PUBLISHER} <${VELK_CONTACT}>")
if(PROJECT_HOMEPAGE_URL)
  set(VELK_HELP_LINK "${PROJECT_HOMEPAGE_URL}")
else()
  set(VELK_HELP_LINK "mailto:${VELK_CONTACT}")
endif()
