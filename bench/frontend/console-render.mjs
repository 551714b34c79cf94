#!/usr/bin/env node
// Figures of the team console with many companies, in Chromium against the
// stand-in (needs the browser-test build, as tests/frontend uses): 1,000
// companies of 10 activations and 3 contacts each; prints the overview's first
// cards (companies answer to the first card drawn), the last company reached
// (a scroll to the end of the page to its card drawn), one search keystroke
// (input to the match count drawn), opening the command palette (key to its
// rows drawn, which builds its items) and one keystroke in it (input to the
// first matching row drawn), median and range over a few runs. Run it against
// the build of main with QUILO_BROWSER_BUILD for the figures before a change.
//
//   isolated node bench/frontend/console-render.mjs [runs]
//   (PROFILE=render, keystroke, palette or filter: the top functions of that step, first run)
import { control, openPage, sessionFiles, startWorld } from '../../tests/frontend/lib/harness.mjs';
import { profileCpu } from './lib/profile.mjs';

const runs = Number(process.argv[2] ?? 5);
const MODULES = [
	'site_feedback',
	'quotes',
	'mcp',
	'progetto',
	'manutenzione',
	'analisi',
	'brand',
	'bandi',
	'contenuti',
	'fatture'
];
const STATUSES = ['active', 'trial', 'paused', 'disabled'];

function seedCompanies() {
	return Array.from({ length: 1000 }, (_, i) => ({
		id: `gid://shopify/Company/${10_000 + i}`,
		name: `Company ${String(i).padStart(4, '0')} Srl`,
		logo: null,
		color: i % 3 ? '#0067dd' : null,
		contacts: Array.from({ length: 3 }, (_, k) => ({
			id: `c-${i}-${k}`,
			customerId: `${i}${k}`,
			email: `person${k}@company${i}.test`,
			name: `Person ${k} of ${i}`,
			role: 'owner',
			modules: [],
			weekly: false
		})),
		modules: MODULES.map((id, k) => ({
			id,
			instance: `${id.slice(0, 2)}-${i}-${k}`,
			status: STATUSES[(i + k) % STATUSES.length],
			label: k % 2 ? `Activation ${k}` : '',
			endsAt: k === 1 ? '2030-01-01' : null
		}))
	}));
}

// Profiles one step of the first run when PROFILE names it.
const profiled = async (page, run, step, work) => {
	const profile = run === 0 && process.env.PROFILE === step ? await profileCpu(page) : null;
	const value = await work();
	if (profile) {
		console.log(`top functions: ${step}`);
		await profile.print();
	}
	return value;
};

const world = await startWorld();
const figures = { render: [], last: [], keystroke: [], palette: [], filter: [] };
try {
	const seed = await (await control('seed', undefined, 'GET')).json();
	seed.companies = seedCompanies();
	await control('seed', seed, 'PUT');
	const files = await sessionFiles('team@quilo.test');
	for (let run = 0; run < runs; run++) {
		const page = await openPage(world, { files, locale: 'en' });
		const answered = page.waitForResponse((r) => r.url().endsWith('/app/admin/companies'));
		await page.goto(`${world.origin}/admin`);
		await profiled(page, run, 'render', async () => {
			await answered;
			const start = await page.evaluate(() => performance.now());
			await page.locator('[data-company-card]').first().waitFor({ timeout: 120_000 });
			figures.render.push((await page.evaluate(() => performance.now())) - start);
		});

		figures.last.push(
			await page.evaluate(
				() =>
					new Promise((done) => {
						const main = document.querySelector('[data-testid="main-area"]');
						const last = '[data-company-card="10999"]';
						const t0 = performance.now();
						const check = () => {
							if (document.querySelector(last)) return done(performance.now() - t0);
							main.scrollTop = main.scrollHeight;
							requestAnimationFrame(check);
						};
						check();
					})
			)
		);

		figures.keystroke.push(
			await profiled(page, run, 'keystroke', () =>
				page.evaluate(
					() =>
						new Promise((done) => {
							const field = document.querySelector('[data-testid="company-search"]');
							const t0 = performance.now();
							field.value = '0042';
							field.dispatchEvent(new Event('input', { bubbles: true }));
							const check = () =>
								document.querySelector('[data-testid="match-count"]')
									? done(performance.now() - t0)
									: requestAnimationFrame(check);
							check();
						})
				)
			)
		);

		await page.locator('[data-testid="company-search"]').focus();
		await profiled(page, run, 'palette', async () => {
			const t0 = await page.evaluate(() => performance.now());
			await page.keyboard.press('Control+k', { timeout: 300_000 });
			await page.locator('[data-palette-item]').first().waitFor({ timeout: 300_000 });
			figures.palette.push((await page.evaluate(() => performance.now())) - t0);
		});

		figures.filter.push(
			await profiled(page, run, 'filter', () =>
				page.evaluate(
					() =>
						new Promise((done) => {
							const field = document.querySelector('[data-testid="palette-input"]');
							const t0 = performance.now();
							field.value = 'Company 0042';
							field.dispatchEvent(new Event('input', { bubbles: true }));
							const check = () =>
								document.querySelector('[data-palette-item="company:10042"]')
									? done(performance.now() - t0)
									: requestAnimationFrame(check);
							check();
						})
				)
			)
		);
		await page.context().close();
	}
} finally {
	await world.stop();
}

const summary = (values) => {
	const sorted = [...values].sort((a, b) => a - b);
	return `median ${sorted[Math.floor(sorted.length / 2)].toFixed(1)} ms (min ${sorted[0].toFixed(1)}, max ${sorted.at(-1).toFixed(1)}, ${values.length} runs)`;
};
console.log('team console, 1,000 companies of 10 activations and 3 contacts');
console.log(`  overview first cards    ${summary(figures.render)}`);
console.log(`  last company reached    ${summary(figures.last)}`);
console.log(`  one search keystroke    ${summary(figures.keystroke)}`);
console.log(`  palette open (items)    ${summary(figures.palette)}`);
console.log(`  palette keystroke       ${summary(figures.filter)}`);
