// Set-up that runs once per page load, whatever the route: launch links, the
// error reporter, the hourly update check, and the context-menu rule.
import { redirectUri } from '$lib/api/settings';
import { deepLink, listen } from '$lib/shell';
import { describeErrorEvent, describeFailure } from './error-reporter';
import { handleLaunchUrls } from './launch-links';
import { inShell, takeCrashReport } from './platform';
import { errorReporter, signIn } from './session.svelte';

// The calls code is fetched after the page's own, so that pages without calls
// (sign-in) do not carry it in their first load.
const callHooks = () => import('$lib/calls/frame-hooks');

const done = { links: false, reporter: false, hourly: false, menu: false, calls: false };

const launchDeps = () => ({
	redirectUri: redirectUri(),
	handleCallback: (url: string) => signIn.handleCallback(url),
	openCall: async (id: string) => (await callHooks()).openCall(id)
});

async function setUpLaunchLinks(): Promise<void> {
	try {
		await handleLaunchUrls(launchDeps(), await deepLink.getCurrent());
	} catch (error) {
		console.warn('Deep link: could not read the launch URL', error);
	}
	try {
		await deepLink.onOpenUrl((urls) => void handleLaunchUrls(launchDeps(), urls));
	} catch (error) {
		console.warn('Deep link: could not subscribe to open-url events', error);
	}
	try {
		await listen<string>(
			'auth-window-callback',
			(event) => void handleLaunchUrls(launchDeps(), [event.payload])
		);
		await listen('auth-window-closed', () => signIn.windowClosed());
	} catch (error) {
		console.warn('Deep link: could not listen for the sign-in window', error);
	}
}

function installErrorReporter(): void {
	window.addEventListener('error', (event) => {
		const { message, stack } = describeErrorEvent(event);
		void errorReporter.reportError('web', message, stack);
	});
	window.addEventListener('unhandledrejection', (event) => {
		const { message, stack } = describeFailure(event.reason);
		void errorReporter.reportError('web', message, stack);
	});
	if (inShell()) void errorReporter.sendCrashReport(takeCrashReport);
}

export function setUpPage(pathname: string, keepsMenu: (event: MouseEvent) => boolean): void {
	const inCallWindow = pathname.startsWith('/call');
	if (!inCallWindow && !done.links && inShell()) {
		done.links = true;
		void setUpLaunchLinks();
	}
	if (!done.reporter) {
		done.reporter = true;
		installErrorReporter();
	}
	if (!inCallWindow && !done.hourly && inShell()) {
		done.hourly = true;
		// Its code and the toasts' are fetched after the first drawing.
		import('./hourly-check').then(
			(hourly) => hourly.startHourlyCheck(),
			(error: unknown) => console.error('The update check could not be started', error)
		);
	}
	// Only "main" shows routes other than "/call" and "/preview".
	if (!inCallWindow && !pathname.startsWith('/preview') && !done.calls) {
		done.calls = true;
		callHooks().then(
			(calls) => calls.startCallWatch(),
			(error: unknown) => console.error('Calls could not be started', error)
		);
	}
	if (!done.menu && inShell()) {
		done.menu = true;
		document.addEventListener('contextmenu', (event) => {
			if (!keepsMenu(event)) event.preventDefault();
		});
	}
}
