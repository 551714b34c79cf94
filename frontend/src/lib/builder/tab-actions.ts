// The Deploy and Scripts tabs' actions on a project's run session.
import type { ClaudeClient } from '$lib/claude';
import { projectScripts } from './files';
import {
	actionLabel,
	actionTools,
	publishPrompt,
	savedScripts,
	scriptItem,
	scriptPrompt,
	scriptsSettingsValid,
	webflowTool,
	type PublishAction
} from './publishing';
import type { RunSession } from './run-session.svelte';

type Servers = Pick<ClaudeClient, 'mcpServers'>;

/** Starts a publishing run; answers 'noWebflowMcp' when a Webflow publication has no server to use. */
export async function publish(
	session: RunSession,
	action: PublishAction,
	client: Servers
): Promise<'noWebflowMcp' | null> {
	const servers = await client.mcpServers().catch(() => []);
	const webflow = webflowTool(servers);
	if (action === 'webflow' && webflow === null) return 'noWebflowMcp';
	const tools = actionTools(action, action === 'webflow' ? webflow : null);
	await session.run(publishPrompt(action, session.project.name), tools, {
		label: actionLabel(action),
		fresh: true
	});
	return null;
}

/** Starts a script run for the request; nothing when it is blank or no bucket is saved. */
export async function createScript(
	session: RunSession,
	request: string,
	client: Servers
): Promise<boolean> {
	const scripts = projectScripts(session.project);
	if (request.trim() === '' || !scripts) return false;
	const servers = await client.mcpServers().catch(() => []);
	await session.run(
		scriptPrompt(session.project.name, request, scripts),
		actionTools('script', webflowTool(servers)),
		{ label: 'script', fresh: true }
	);
	return true;
}

/** Saves the bucket and its address; refuses values unfit for the script prompt's command. */
export async function saveScriptsSettings(
	session: RunSession,
	bucket: string,
	publicUrl: string
): Promise<boolean> {
	if (!scriptsSettingsValid(bucket, publicUrl)) return false;
	session.project.scripts = savedScripts(session.project, bucket, publicUrl);
	await session.saveProject();
	return true;
}

/** Adds the script a finished run made to the project's list, once. */
export async function recordScript(session: RunSession): Promise<boolean> {
	const item = scriptItem(session.project, session.label, session.status, session.result);
	const scripts = projectScripts(session.project);
	if (!item || !scripts) return false;
	session.project.scripts = { ...scripts, items: [...(scripts.items ?? []), item] };
	await session.saveProject();
	return true;
}
