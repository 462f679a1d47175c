<?php
$n = 0; $s = ""; $k = 0;
while ($k < 100) {
  $s = ""; $j = 0;
  while ($j < 1000) { $s = $s . ($k * 1000 + $j) . ","; $j = $j + 1; }
  $n = $n + strlen($s); $k = $k + 1;
}
echo $n, " ", strlen($s), "\n";
