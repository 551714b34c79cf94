#!/usr/bin/env node
// A prompt run's stream into the prompts tab, printed: N lines (a text and a
// tool call each, default 100,000) delivered by the fake shell in bursts of
// many lines per task, as the core's batch form does; time from the click and
// from the first step to the result shown, the longest main-thread block, the
// step rows in the DOM and the heap. Chromium against the stand-in; needs the
// browser-test build (see tests/frontend/CMakeLists.txt).
//
//   node bench/frontend/tools-stream.mjs [lines] [burst]   (PROFILE=1: the top functions)
import { openPage, startWorld } from '../../tests/frontend/lib/harness.mjs';
import { profileCpu } from './lib/profile.mjs';
import { watchStream } from './lib/stream-watch.mjs';
const lines = Number(process.argv[2] ?? 100_000);
const burst = Number(process.argv[3] ?? 2000);
const world = await startWorld();
try {
	world.standIn.state.reset();
	world.standIn.state.seed.companies[0].modules.push({
		id: 'mcp',
		instance: 'mcp-1',
		status: 'active',
		label: 'Gestionale'
	});
	const page = await openPage(world, {
		files: await world.sessionFiles('anna@rossi.test'),
		locale: 'en'
	});
	await page.addInitScript(
		([lines, burst]) => {
			const fake = window.__QUILO_FAKE__;
			fake.handle('claude_status', () => ({ installed: true, loggedIn: true, version: '2.1.0' }));
			fake.handle('claude_stop', () => null);
			fake.handle('claude_prompt_run', (args) => {
				const send = (v) => fake.send(args.onEvent, JSON.stringify(v));
				let i = 0;
				const pump = () => {
					if (i === 0) send({ type: 'system', subtype: 'init', session_id: 'b' });
					const end = Math.min(lines, i + burst);
					for (; i < end; i++)
						send({
							type: 'assistant',
							message: {
								content: [
									{ type: 'text', text: `line ${i}` },
									{ type: 'tool_use', name: `mcp__${args.run.name}__list_orders`, input: { n: i } }
								]
							}
						});
					if (i < lines) setTimeout(pump, 0);
					else {
						send({ type: 'result', subtype: 'success', result: 'Done' });
						send({ type: 'app.exit', code: 0 });
					}
				};
				setTimeout(pump, 10);
				return 17;
			});
		},
		[lines, burst]
	);
	await page.goto(`${world.origin}/app`);
	await page.getByTestId('module-nav').locator('[data-module="mcp-1"]').click({ timeout: 15000 });
	await page.getByTestId('tool-button').first().waitFor({ timeout: 15000 });
	await page.getByTestId('module-nav').locator('[data-section="prompts"]').click();
	await page.getByTestId('prompt-button').filter({ hasText: 'Weekly orders' }).click();
	await page.getByTestId('claude-ready').waitFor({ timeout: 15000 });
	await page.locator('#prompt-from').fill('2026-12-01');
	await page.evaluate(watchStream, {
		scope: '[data-testid="prompt-run"]',
		first: '[data-testid="prompt-step"], li',
		done: 'h3'
	});
	const profile = process.env.PROFILE ? await profileCpu(page) : null;
	const t0 = Date.now();
	await page.getByRole('button', { name: 'Run with Claude' }).click();
	await page.waitForFunction(() => window.__watch.done !== null, null, {
		timeout: 600_000,
		polling: 500
	});
	const f = await page.evaluate(() => {
		const w = window.__watch;
		w.ticking = false;
		const s = document.querySelector('[data-testid="prompt-run"]');
		return {
			long: w.long.map(([t, d]) => `${(t - w.first).toFixed(0)}:${d}`).join(' '),
			firstToLast: w.done - w.first,
			longest: w.longest,
			rows: s.querySelectorAll('[data-testid="prompt-step"], li').length,
			elements: document.getElementsByTagName('*').length,
			heap: performance.memory ? performance.memory.usedJSHeapSize / 1048576 : NaN
		};
	});
	await profile?.print();
	const cdp = await page.context().newCDPSession(page);
	await cdp.send('HeapProfiler.collectGarbage');
	const { usedSize } = await cdp.send('Runtime.getHeapUsage');
	console.log(`${lines} lines in bursts of ${burst}, prompts tab, Chromium`);
	console.log('  long tasks (ms after first step:duration)', f.long);
	console.log(`  click to result shown       ${((Date.now() - t0) / 1000).toFixed(1)} s`);
	console.log(`  first step to result shown  ${f.firstToLast.toFixed(0)} ms`);
	console.log(`  longest main-thread block   ${f.longest.toFixed(0)} ms`);
	console.log(`  step rows in the DOM        ${f.rows}`);
	console.log(`  elements in the page        ${f.elements}`);
	console.log(`  JS heap after GC            ${(usedSize / 1048576).toFixed(1)} MB`);
	await page.context().close();
} finally {
	await world.stop();
}
