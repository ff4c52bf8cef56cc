// Writes the reference vectors of the review schedule: sequences of answers
// on one card, each with the card that ts-fsrs makes of it. The schedule's
// table test (tests/schedule/fsrs_vectors_test.cpp) replays every line.
//
// Run by hand where node and npm are present (never by the build):
//   cd tools/fsrs_vectors && npm install && npm run vectors
//
// Reviews fall at 12:00 UTC, so every elapsed time is a whole number of
// days, as the program counts its learner's days.
import { readFileSync, writeFileSync } from 'node:fs';
import { createEmptyCard, fsrs, generatorParameters, Rating, State } from 'ts-fsrs';

const version = JSON.parse(readFileSync(new URL('./node_modules/ts-fsrs/package.json', import.meta.url))).version;
const scheduler = fsrs(generatorParameters({ enable_fuzz: false, enable_short_term: false }));
const DAY_MS = 86400000;
const FIRST_DAY = 20458;  // 2026-01-05
const NOON = DAY_MS / 2;

// A step: [days after the previous answer, rating]; 'due' as the gap
// means on the day the card is due, {late: n} n days after it, {early: n}
// n days before it (never before the previous answer).
const A = Rating.Again, H = Rating.Hard, G = Rating.Good, E = Rating.Easy;
const cases = [];
const add = (name, steps) => cases.push({ name, steps });

for (const [name, r] of [['first_again', A], ['first_hard', H], ['first_good', G], ['first_easy', E]]) {
  add(name, [[0, r], ['due', G]]);
}
add('good_on_time_40', Array.from({ length: 40 }, (_, i) => [i ? 'due' : 0, G]));
add('easy_to_the_maximum', Array.from({ length: 25 }, (_, i) => [i ? 'due' : 0, E]));
add('hard_on_time_30', Array.from({ length: 30 }, (_, i) => [i ? 'due' : 0, H]));
add('again_every_time', Array.from({ length: 20 }, (_, i) => [i ? 'due' : 0, A]));
add('lapse_after_good_run', [[0, G], ['due', G], ['due', G], ['due', G], ['due', A], ['due', G], ['due', G], ['due', A], ['due', A], ['due', G]]);
add('same_day_answers', [[0, G], [0, G], [0, A], [0, G], [1, G], [0, E], [0, H]]);
add('again_then_good_on_the_same_day', [[0, G], ['due', A], [0, G], ['due', G]]);
add('early_reviews', [[0, G], ['due', G], [{ early: 3 }, G], [{ early: 1 }, A], [1, G], [{ early: 5 }, E]]);
add('late_reviews', [[0, G], [{ late: 10 }, G], [{ late: 40 }, G], [{ late: 3 }, H], [{ late: 100 }, A], [{ late: 7 }, G]]);
add('long_gaps', [[0, G], [1000, G], [5000, G], [3, A], [20000, G], [36500, A], [36500, E]]);
add('long_gap_then_again', [[0, E], [3650, A], ['due', A], ['due', G], [800, H]]);
add('mixed_ratings', [[0, H], ['due', E], ['due', A], [2, H], ['due', G], ['due', E], [{ late: 20 }, A], ['due', H], ['due', G]]);

// Random sequences from a fixed seed: ratings weighted as learners answer,
// gaps from early to very late.
let seed = 20270104;
const next = () => {
  seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
  return seed / 4294967296;
};
for (let n = 0; n < 40; n++) {
  const steps = [];
  const length = 5 + Math.floor(next() * 40);
  for (let i = 0; i < length; i++) {
    const x = next();
    const rating = x < 0.2 ? A : x < 0.35 ? H : x < 0.85 ? G : E;
    const g = next();
    const gap = i === 0 ? 0 : g < 0.1 ? 0 : g < 0.25 ? { early: 1 + Math.floor(next() * 10) }
      : g < 0.7 ? 'due' : g < 0.95 ? { late: 1 + Math.floor(next() * 30) } : 300 + Math.floor(next() * 3000);
    steps.push([gap, rating]);
  }
  add(`random_${String(n).padStart(2, '0')}`, steps);
}

const lines = [
  `# Reference vectors of the review schedule, made by tools/fsrs_vectors/make_vectors.mjs`,
  `# from ts-fsrs ${version}, generatorParameters({enable_fuzz: false, enable_short_term: false}).`,
  `# case <name>, then one line per answer:`,
  `# day rating elapsed_days scheduled_days due stability difficulty reps lapses state`,
  `# (days since 1970-01-01; rating 1 again .. 4 easy; state 0 new, 1 learning, 2 review, 3 relearning)`,
];
let count = 0;
for (const { name, steps } of cases) {
  lines.push(`case ${name}`);
  let card = createEmptyCard(new Date(FIRST_DAY * DAY_MS + NOON));
  let day = FIRST_DAY;
  let lastDay = FIRST_DAY;
  for (const [gap, rating] of steps) {
    const dueDay = Math.floor(card.due.getTime() / DAY_MS);
    if (gap === 'due') day = Math.max(dueDay, lastDay);
    else if (typeof gap === 'number') day = lastDay + gap;
    else if (gap.late !== undefined) day = Math.max(dueDay, lastDay) + gap.late;
    else day = Math.max(lastDay, dueDay - gap.early);
    const { card: after, log } = scheduler.next(card, new Date(day * DAY_MS + NOON), rating);
    if (after.due.getTime() % DAY_MS !== NOON) throw new Error(`${name}: due not at noon`);
    lines.push([day, rating, log.elapsed_days, after.scheduled_days, Math.floor(after.due.getTime() / DAY_MS),
      String(after.stability), String(after.difficulty), after.reps, after.lapses, after.state].join(' '));
    card = after;
    lastDay = day;
    count++;
  }
}
lines.push('');
writeFileSync(process.argv[2] ?? 'fsrs_vectors.txt', lines.join('\n'));
console.log(`${cases.length} cases, ${count} answers`);
