@echo -off
fs0:\noendif.nsh
fs0:\twoelse.nsh
fs0:\loneelse.nsh
fs0:\loneendif.nsh
fs0:\noendfor.nsh
fs0:\inloop.nsh
echo end
