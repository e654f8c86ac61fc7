for %a run %r%
  echo %r% gives %a
endfor
