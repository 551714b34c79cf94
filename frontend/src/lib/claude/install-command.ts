// The line that installs the `claude` tool, as the user would type it: the
// same command the terminal's install job runs, or its PowerShell form on
// Windows.
import { appContext } from '$lib/app-context.generated';

export function installCommand(userAgent: string): string {
	return userAgent.includes('Windows')
		? `irm ${appContext.claudeInstallPsUrl} | iex`
		: `curl -fsSL ${appContext.claudeInstallUrl} | bash`;
}
