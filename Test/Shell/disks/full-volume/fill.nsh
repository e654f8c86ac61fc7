echo -off
for %a run (1 100)
  echo line %a, long enough that a hundred of them fill more than a block >> fs0:\out.txt
  if "%lasterror%" == "0xB" then
    echo stopped at line %a
    goto done
  endif
endfor
:done
