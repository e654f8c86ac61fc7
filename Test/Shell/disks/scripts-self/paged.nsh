echo -off
echo -b paged
for %a run (1 30)
  echo line %a
endfor
