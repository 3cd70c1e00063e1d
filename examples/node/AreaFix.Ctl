% AreaFix control file of The Example Node, 2:280/1
%
ADDRESS       2:280/1
SYSOP         Jane Example
NETMAIL       NETMAIL
AREASFILE     AREAS.BBS
%
% FORWARD_LIST <areas list> <flags> <uplink> <AreaFix password>
FORWARD_LIST  BACKBONE.NA   ALL   2:280/2   SECRET
FORWARD_LIST  REGION.NA     ALL   1:100/5   "old oak"
