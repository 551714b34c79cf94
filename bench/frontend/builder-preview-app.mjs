// The site builder's local preview in the real app: a project on disk whose
// development server (`npm run dev` of a small node script) says its address,
// then prints N lines (default 100,000) as fast as it can, with the preview's
// output pane open. Prints lines per second (from the first line drawn to the
// last), the longest main-thread block (a timer chain's longest gap; WebKit
// has no long-task entries), the longest gap between frames (both also in an
// idle second before: the machine's own share), the pane's size
// and the web process's peak resident memory. Figures only, never asserted.
//
//   scripts/with-display scripts/with-keyring node bench/frontend/builder-preview-app.mjs [lines]
//
// Needs QUILO_APP (the built quilo with automation) and the stand-in ports
// free (run it in a network namespace of its own beside other suites).
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { appBinary } from '../../tests/e2e/lib/app.mjs';
import { startCustomerWorld } from '../../tests/e2e/lib/customer-world.mjs';
import { appPid, commandLine, descendants } from '../../tests/e2e/lib/processes.mjs';
import { waitFor } from '../../tests/e2e/lib/webdriver.mjs';
import { printPhases, readPhases, watchPhases } from './lib/phase-watch.mjs';
import { cpuSeconds } from './lib/process-cpu.mjs';
import { watchPane } from './lib/pane-watch.mjs';

const lines = Number(process.argv[2] ?? 100_000);
const limitMs = 10 * 60_000;

// Says its address as the real servers do, then prints the lines in large
// writes, then serves until it is stopped.
const printer = `const http = require("http");
const server = http.createServer((req, res) => res.end("bench"));
server.listen(0, "127.0.0.1", () => {
  console.log("  Local:   http://localhost:" + server.address().port + "/");
  let i = 0;
  const more = () => {
    let chunk = "";
    for (const end = Math.min(${lines}, i + 1000); i < end; )
      chunk += "12:00:" + String(i % 60).padStart(2, "0") + " [vite] hmr update /src/pages/index.astro (x" + ++i + ")\\n";
    if (process.stdout.write(chunk) && i < ${lines}) setImmediate(more);
    else if (i < ${lines}) process.stdout.once("drain", more);
  };
  setTimeout(more, 500);
});
`;

async function peakMemory(pid) {
	const status = await readFile(`/proc/${pid}/status`, 'utf8').catch(() => '');
	const match = /^VmHWM:\s+(\d+) kB$/m.exec(status);
	return match ? Number(match[1]) / 1024 : NaN;
}

const world = await startCustomerWorld({
	prepare: async (home) => {
		const project = join(home, 'Quilo', 'Rossi Arredamenti', 'Bench');
		await mkdir(join(project, '.quilo'), { recursive: true });
		await mkdir(join(project, 'node_modules'));
		await writeFile(
			join(project, '.quilo/project.json'),
			JSON.stringify({ v: 1, type: 'astro', name: 'Bench', companyId: '42', instance: 'sb-1' })
		);
		await writeFile(
			join(project, 'package.json'),
			JSON.stringify({ name: 'bench', private: true, scripts: { dev: 'node printer.js' } })
		);
		await writeFile(join(project, 'printer.js'), printer);
	}
});
// Clicks the preview card's button whose text is `label`.
const pressLabelled = (label) =>
	waitFor(`press "${label}"`, () =>
		world.session.execute(
			`press "${label}"`,
			(label) => {
				const button = [...document.querySelectorAll('[data-testid="preview-panel"] button')].find(
					(b) => b.textContent.trim() === label
				);
				button?.click();
				return !!button;
			},
			label
		)
	);

try {
	const { session } = world;
	await session.setTimeouts(limitMs);
	await session.execute('choose English', () => localStorage.setItem('quilo.locale', 'en'));
	await session.navigate('quilo://localhost/app');
	await waitFor('the builder is listed', () => world.present('[data-module="sb-1"]'), {
		timeoutMs: 60_000
	});
	await world.click('open the builder', '[data-module="sb-1"]');
	await world.press('open the project', '[data-testid="builder-projects"] button[data-project]');
	await waitFor('the preview card', () => world.present('[data-testid="preview-panel"]'));
	await world.press('open the output pane', '[data-testid="preview-panel"] button[aria-pressed]');
	await waitFor('the pane', () => world.present('[data-testid="preview-log"]'));
	await session.execute('watch the pane', watchPane, {
		pane: '[data-testid="preview-log"]',
		first: '[vite] hmr update',
		last: `(x${lines})`
	});
	if (process.env.PROFILE) await session.execute('watch the phases', watchPhases);
	// An idle second first: the page's longest block and frame gap with nothing
	// to do are the machine's own share (other processes, a loaded processor).
	await new Promise((resolve) => setTimeout(resolve, 1000));
	const idle = await session.execute('the idle second', () => {
		const w = window.__watch;
		const figures = { block: w.longestBlock, frame: w.longestFrame };
		w.longestBlock = 0;
		w.longestFrame = 0;
		return figures;
	});
	await pressLabelled('Start');
	const pid = await appPid(world.app.driver, appBinary());
	let webProcess;
	for (const child of await descendants(pid))
		if ((await commandLine(child)).includes('WebKitWebProcess')) webProcess = child;
	const cpuBefore = [await cpuSeconds(pid), webProcess ? await cpuSeconds(webProcess) : NaN];
	const f = await waitFor(
		'the last line is drawn',
		() =>
			session.execute('read the figures', () => {
				const w = window.__watch;
				if (w.done === null) return null;
				w.ticking = false;
				const pane = document.querySelector('[data-testid="preview-log"]');
				return {
					elapsed: w.done - w.first,
					longestBlock: w.longestBlock,
					longestFrame: w.longestFrame,
					paneLines: pane.textContent.split('\n').length,
					paneChars: pane.textContent.length,
					elements: document.getElementsByTagName('*').length
				};
			}),
		{ timeoutMs: limitMs, intervalMs: 500 }
	);
	const memory = webProcess ? await peakMemory(webProcess) : NaN;
	const cpu = [
		(await cpuSeconds(pid)) - cpuBefore[0],
		webProcess ? (await cpuSeconds(webProcess)) - cpuBefore[1] : NaN
	];
	const phases = process.env.PROFILE ? await session.execute('read the phases', readPhases) : null;
	await pressLabelled('Stop');
	console.log(`${lines} preview lines from a node server, pane open, real app (WebKitGTK)`);
	console.log(
		`  lines per second (first line drawn to last)  ${Math.round(lines / (f.elapsed / 1000))}`
	);
	console.log(`  first line drawn to last                     ${f.elapsed.toFixed(0)} ms`);
	console.log(`  longest main-thread block (timer chain)      ${f.longestBlock.toFixed(0)} ms`);
	console.log(`  longest gap between frames                   ${f.longestFrame.toFixed(0)} ms`);
	console.log(
		`    both in an idle second before              ${idle.block.toFixed(0)} / ${idle.frame.toFixed(0)} ms`
	);
	console.log(`  pane: lines / characters                     ${f.paneLines} / ${f.paneChars}`);
	console.log(`  elements in the page                         ${f.elements}`);
	console.log(`  web process peak resident memory             ${memory.toFixed(0)} MiB`);
	console.log(
		`  processor time (app / web)                  ${cpu[0].toFixed(2)} / ${cpu[1].toFixed(2)} s`
	);
	if (phases) printPhases(phases);
} finally {
	await world.stop();
}
