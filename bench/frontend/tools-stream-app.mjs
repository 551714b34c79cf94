// A saved prompt's run streaming many lines into the prompts tab of the real
// app, from the stand-in `claude` tool: every stream line is an assistant
// message with a text and a tool call of the activation, then one result.
// Prints the time from the first step shown to the result shown (and the
// lines per second it makes), the longest main-thread block meanwhile (a
// timer chain's longest gap) and in an idle second before, the rows in the
// run's section and in the whole page, and the web process's peak resident
// memory. Figures only, never asserted.
//
//   scripts/with-display scripts/with-keyring node bench/frontend/tools-stream-app.mjs [lines]
//
// Needs QUILO_APP (the built quilo with automation) and the stand-in ports free.
import { readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { appBinary } from '../../tests/e2e/lib/app.mjs';
import { appPid, commandLine, descendants } from '../../tests/e2e/lib/processes.mjs';
import { pageHelpers, startToolsApp } from '../../tests/e2e/lib/tools-app.mjs';
import { waitFor } from '../../tests/e2e/lib/webdriver.mjs';
import { printPhases, readPhases, watchPhases } from './lib/phase-watch.mjs';
import { cpuSeconds } from './lib/process-cpu.mjs';
import { watchStream } from './lib/stream-watch.mjs';

const lines = Number(process.argv[2] ?? 100_000);
const limitMs = 20 * 60_000;

async function peakMemory(pid) {
	const status = await readFile(`/proc/${pid}/status`, 'utf8').catch(() => '');
	const match = /^VmHWM:\s+(\d+) kB$/m.exec(status);
	return match ? Number(match[1]) / 1024 : NaN;
}

const tools = await startToolsApp();
try {
	const { app, home } = tools;
	const page = pageHelpers(app.session);
	await app.session.setTimeouts(limitMs);
	const stream = join(home, 'stream.jsonl');
	const body = [
		JSON.stringify({ type: 'system', subtype: 'init', model: 'claude-sonnet', session_id: 'b1' })
	];
	for (let i = 1; i <= lines; i++) {
		body.push(
			JSON.stringify({
				type: 'assistant',
				message: {
					content: [
						{ type: 'text', text: `Riga ${i}` },
						{ type: 'tool_use', name: 'mcp__quilo-rossi__list_orders', input: { count: i } }
					]
				}
			})
		);
	}
	body.push(
		JSON.stringify({ type: 'result', subtype: 'success', is_error: false, result: 'Finito' })
	);
	await writeFile(stream, body.join('\n') + '\n');
	await tools.installTool();
	await tools.instruct({ FAKE_CLAUDE_OUT: stream });
	await page.choosePrompt();
	await waitFor(
		'the tool is ready',
		async () => !(await page.button('form', 'Run with Claude')).disabled,
		{
			timeoutMs: 60_000
		}
	);
	await page.fillFrom('2026-03-02');

	// In the page: a timer chain for the main thread's blocks and an observer
	// for the first step and the result, with the page's clock.
	await app.session.execute('watch the run', watchStream, {
		scope: '[data-testid="prompt-run"]',
		first: '[data-testid="prompt-step"]',
		done: 'h3'
	});
	if (process.env.PROFILE) await app.session.execute('watch the phases', watchPhases);
	// An idle second first: the longest block of a page with nothing to do is
	// the machine's own share (other processes, a loaded processor).
	await new Promise((resolve) => setTimeout(resolve, 1000));
	const idle = await app.session.execute('the idle second', () => {
		const longest = window.__watch.longest;
		window.__watch.longest = 0;
		return longest;
	});
	const started = Date.now();
	if (!(await page.press('run the prompt', 'form', 'Run with Claude')))
		throw new Error('the run button is not there');
	const pid = await appPid(app.driver, appBinary());
	let webProcess;
	for (const child of await descendants(pid))
		if ((await commandLine(child)).includes('WebKitWebProcess')) webProcess = child;
	const cpuBefore = [await cpuSeconds(pid), webProcess ? await cpuSeconds(webProcess) : NaN];
	const figures = await waitFor(
		'the result is shown',
		() =>
			app.session.execute('read the figures', () => {
				const watch = window.__watch;
				if (watch.done === null) return null;
				watch.ticking = false;
				const section = document.querySelector('[data-testid="prompt-run"]');
				return {
					firstToLast: watch.done - watch.first,
					longest: watch.longest,
					rows: section.querySelectorAll('[data-testid="prompt-step"]').length,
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
	const phases = process.env.PROFILE
		? await app.session.execute('read the phases', readPhases)
		: null;
	console.log(`${lines} stream lines (text and tool call each) into the prompts tab, real app`);
	console.log(`  click to result shown            ${((Date.now() - started) / 1000).toFixed(1)} s`);
	console.log(`  first step to result shown       ${figures.firstToLast.toFixed(0)} ms`);
	console.log(`  longest main-thread block        ${figures.longest.toFixed(0)} ms`);
	console.log(`    in an idle second before       ${idle.toFixed(0)} ms`);
	console.log(
		`  lines per second (first to last) ${Math.round(lines / (figures.firstToLast / 1000))}`
	);
	console.log(`  rows in the run's section        ${figures.rows}`);
	console.log(`  elements in the page             ${figures.elements}`);
	console.log(`  web process peak resident memory ${memory.toFixed(0)} MiB`);
	console.log(`  processor time (app / web)      ${cpu[0].toFixed(2)} / ${cpu[1].toFixed(2)} s`);
	if (phases) printPhases(phases);
} finally {
	await tools.stop();
}
