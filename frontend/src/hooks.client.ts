import type { HandleClientError } from '@sveltejs/kit';
import { errorReporter } from '$lib/frame/session.svelte';

// Every failure the router reports is turned into an error, sent to the team
// (except "not found") and its message handed to the error page.
export const handleError: HandleClientError = ({ error, status, message }) => {
	const failure = error instanceof Error ? error : new Error(String(error ?? message));
	if (status !== 404) void errorReporter.reportError('web', failure.message, failure.stack);
	return { message: failure.message };
};
