#!/usr/bin/env node
// Time to first paint of "/login" in the real app: WebKitWebDriver starts
// Quilo (QUILO_APP), opens quilo://localhost/login several times and reads the
// page's paint timings. Run under scripts/with-display.
//
//   QUILO_APP=build/src/main/app/quilo scripts/with-display node bench/frontend/login-paint.mjs [runs]
import { startApp } from '../../tests/e2e/lib/app.mjs';
import { waitFor } from '../../tests/e2e/lib/webdriver.mjs';

const runs = Number(process.argv[2] ?? 10);
const app = await startApp();
const firstPaint = [];
const contentful = [];
try {
	for (let i = 0; i < runs; i++) {
		await app.session.navigate('quilo://localhost/login');
		const timing = await waitFor('the sign-in page has painted', () =>
			app.session.execute('read the paint timings', () => {
				if (!document.querySelector('[data-page="login"]')) return null;
				const paints = Object.fromEntries(
					performance.getEntriesByType('paint').map((e) => [e.name, e.startTime])
				);
				if (paints['first-contentful-paint'] === undefined) return null;
				return {
					fp: paints['first-paint'] ?? paints['first-contentful-paint'],
					fcp: paints['first-contentful-paint']
				};
			})
		);
		firstPaint.push(timing.fp);
		contentful.push(timing.fcp);
	}
} finally {
	await app.stop();
}

const summary = (values) => {
	const sorted = [...values].sort((a, b) => a - b);
	const median = sorted[Math.floor(sorted.length / 2)];
	return `median ${median.toFixed(1)} ms (min ${sorted[0].toFixed(1)}, max ${sorted.at(-1).toFixed(1)}, ${values.length} runs)`;
};
console.log('/login in the real app');
console.log(`  first paint             ${summary(firstPaint)}`);
console.log(`  first contentful paint  ${summary(contentful)}`);
