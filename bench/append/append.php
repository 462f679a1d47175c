<?php
$a = array(); $i = 0;
while ($i < 100000) { $a[] = $i % 1000; $i = $i + 1; }
$s = 0; $i = 0;
while ($i < count($a)) { $s = $s + $a[$i]; $i = $i + 1; }
echo count($a), " ", $s, "\n";
