@echo -off
goto Forward
echo skipped
  :forward and more
echo forward reached %1
if %1 eq again then
  goto Done
endif
shift
goto forward
:done
echo done %0
goto :done
echo not reached
