@echo -off
if /i abcx eq ABCX then
  echo case ignored
  if xyz eq XYZ then
    echo wrong
  else
    echo case counts
  endif
else
  echo wrong
endif
if -1 lt 2 and -1 ult 2 then
  echo wrong
else
  echo signed not unsigned
endif
if 0x10 eq 16 and ff eq 255 and not 1 eq 2 then
  echo numbers
endif
if /s 0x10 eq 16 then
  echo wrong
endif
if isint(12) and not isint(1z) and efierror(8) eq 0x8 then
  echo functions
endif
if exist fs0:\loops.nsh and exist(fs0:\args.nsh) and not exists(fs0:\none) then
  echo files
endif
if a eq b or c eq c and d eq d then
  echo grouped right
endif
if a eq a or efierror(x) eq 1 then
  echo short cut
endif
echo end
